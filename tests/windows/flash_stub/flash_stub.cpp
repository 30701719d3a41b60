// flash_stub.dll: a small in-process COM server that the probe tests register, in their
// own Wine prefix only, under the Shockwave Flash control's class identifier. It
// implements what a container touches while it builds the control (IOleObject and
// IPersistStreamInit; E_NOTIMPL for everything the probe never calls) and writes down
// every call, so a test can see what the probe did, in which order, and whether it let
// go of the object and of its client site.
//
// The environment variable ZEMRID_FLASH_STUB makes it misbehave:
//   not_licensed          the class factory answers CLASS_E_NOTLICENSED
//   create_fails          the class factory answers E_OUTOFMEMORY
//   misc_status_fails     IOleObject::GetMiscStatus answers E_FAIL
//   client_site_refused   IOleObject::SetClientSite answers E_FAIL for a site
//   no_persist_stream     the object has no IPersistStreamInit
//   extent_fails          IOleObject::GetExtent answers E_FAIL
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>

namespace {

#pragma GCC diagnostic push
// COM objects end through Release, never through a delete of an interface pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

constexpr CLSID kShockwaveFlashClassId = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

std::string g_calls;
LONG g_objects = 0;

void Log(const std::string& call) {
  if (!g_calls.empty()) g_calls += ';';
  g_calls += call;
}

std::string Mode() {
  wchar_t value[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZEMRID_FLASH_STUB", value, 64);
  std::string mode;
  for (DWORD i = 0; i < length && i < 64; ++i) mode += static_cast<char>(value[i]);
  return mode;
}

std::string InterfaceName(REFIID iid) {
  struct Known {
    const IID* iid;
    const char* name;
  };
  static const Known kKnown[] = {
      {&IID_IPersistStreamInit, "IPersistStreamInit"},
      {&IID_IPersistStream, "IPersistStream"},
      {&IID_IPersistStorage, "IPersistStorage"},
      {&IID_IPersistPropertyBag, "IPersistPropertyBag"},
      {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
      {&IID_IOleControl, "IOleControl"},
      {&IID_IViewObject, "IViewObject"},
      {&IID_IViewObject2, "IViewObject2"},
      {&IID_IQuickActivate, "IQuickActivate"},
      {&IID_IDispatch, "IDispatch"},
      {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
      {&IID_IProvideClassInfo, "IProvideClassInfo"},
  };
  for (const Known& known : kKnown) {
    if (IsEqualIID(iid, *known.iid)) return known.name;
  }
  wchar_t text[40] = {};
  StringFromGUID2(iid, text, 40);
  std::string name;
  for (const wchar_t* c = text; *c != L'\0'; ++c) name += static_cast<char>(*c);
  return name;
}

class FlashStub final : public IOleObject, public IPersistStreamInit {
 public:
  explicit FlashStub(std::string mode) : mode_(std::move(mode)) { ++g_objects; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleObject)) {
      *object = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(iid, IID_IPersistStreamInit)) {
      Log("QueryInterface IPersistStreamInit");
      if (mode_ == "no_persist_stream") return E_NOINTERFACE;
      *object = static_cast<IPersistStreamInit*>(this);
    } else {
      // Interfaces the COM runtime asks every object for are not the probe's doing.
      if (!IsEqualIID(iid, IID_IMarshal) && !IsEqualIID(iid, IID_INoMarshal) &&
          !IsEqualIID(iid, IID_IAgileObject) && !IsEqualIID(iid, IID_IClientSecurity)) {
        Log("QueryInterface " + InterfaceName(iid));
      }
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      Log(site_ != nullptr ? "destroyed holding the site" : "destroyed");
      delete this;
    }
    return left;
  }

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    if (site == nullptr) {
      Log("SetClientSite(null)");
      ReleaseSite();
      return S_OK;
    }
    // A real client site answers for IOleClientSite.
    IOleClientSite* checked = nullptr;
    if (FAILED(site->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&checked)))) {
      Log("SetClientSite(not a client site)");
      return E_INVALIDARG;
    }
    Log("SetClientSite");
    if (mode_ == "client_site_refused") {
      checked->Release();
      return E_FAIL;
    }
    ReleaseSite();
    site_ = checked;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite**) override {
    return NotCalled("GetClientSite");
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override {
    return NotCalled("SetHostNames");
  }
  HRESULT STDMETHODCALLTYPE Close(DWORD option) override {
    Log(option == OLECLOSE_NOSAVE ? "Close(NOSAVE)" : "Close(" + std::to_string(option) + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override {
    return NotCalled("SetMoniker");
  }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override {
    return NotCalled("GetMoniker");
  }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override {
    return NotCalled("InitFromData");
  }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override {
    return NotCalled("GetClipboardData");
  }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
    return NotCalled("DoVerb");
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return NotCalled("EnumVerbs"); }
  HRESULT STDMETHODCALLTYPE Update() override { return NotCalled("Update"); }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return NotCalled("IsUpToDate"); }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID*) override { return NotCalled("GetUserClassID"); }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override {
    return NotCalled("GetUserType");
  }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return NotCalled("SetExtent"); }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override {
    Log(aspect == DVASPECT_CONTENT ? "GetExtent" : "GetExtent(" + std::to_string(aspect) + ")");
    if (mode_ == "extent_fails") return E_FAIL;
    // 128 x 80 pixels at 96 DPI, in HIMETRIC.
    size->cx = 3387;
    size->cy = 2117;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return NotCalled("Advise"); }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return NotCalled("Unadvise"); }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return NotCalled("EnumAdvise"); }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override {
    Log(aspect == DVASPECT_CONTENT ? "GetMiscStatus"
                                   : "GetMiscStatus(" + std::to_string(aspect) + ")");
    if (mode_ == "misc_status_fails") return E_FAIL;
    *status = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override {
    return NotCalled("SetColorScheme");
  }

  // IPersistStreamInit
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return NotCalled("GetClassID"); }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return NotCalled("IsDirty"); }
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM) override { return NotCalled("Load"); }
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return NotCalled("Save"); }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return NotCalled("GetSizeMax"); }
  HRESULT STDMETHODCALLTYPE InitNew() override { return NotCalled("InitNew"); }

 private:
  ~FlashStub() {
    ReleaseSite();
    --g_objects;
  }
  HRESULT NotCalled(const char* method) {
    Log(method);
    return E_NOTIMPL;
  }
  void ReleaseSite() {
    if (site_ != nullptr) site_->Release();
    site_ = nullptr;
  }

  std::string mode_;
  ULONG references_ = 1;
  IOleClientSite* site_ = nullptr;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory for the life of the DLL.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    Log("create");
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    const std::string mode = Mode();
    if (mode == "not_licensed") return CLASS_E_NOTLICENSED;
    if (mode == "create_fails") return E_OUTOFMEMORY;
    auto* stub = new FlashStub(mode);
    const HRESULT result = stub->QueryInterface(iid, object);
    stub->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

#pragma GCC diagnostic pop

}  // namespace

extern "C" {

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!IsEqualCLSID(clsid, kShockwaveFlashClassId)) {
    if (object != nullptr) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return g_factory.QueryInterface(iid, object);
}

// The tests keep the DLL loaded to read its record.
HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

// What was called so far, ";"-separated, and how many objects are alive; the record is
// cleared by each call.
const char* FlashStubCalls(LONG* objects_alive) {
  static std::string taken;
  taken = g_calls;
  g_calls.clear();
  if (objects_alive != nullptr) *objects_alive = g_objects;
  return taken.c_str();
}

}  // extern "C"
