#include "Unit2.h"

#include <string>

namespace setup {
namespace {

// COM objects end through Release, never through a delete of an interface
// pointer, so the interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The client site Form2 gives its control: the container's side of the
// embedding. The control may keep it until it is told to let go, so it counts
// its references and ends with the last one.
class TClientSite final : public IOleClientSite {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IOleClientSite: the form has no document to save the control into and is
  // never shown.
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

 private:
  ~TClientSite() = default;
  ULONG references_ = 1;
};

#pragma GCC diagnostic pop

void Check(HRESULT result, const char* call) {
  if (FAILED(result)) {
    throw EOleSysError(std::string(call) + ": " + ComErrorText(result), result);
  }
}

}  // namespace

TForm2::TForm2() {
  // The first reference is the form's.
  *client_site_.receive() = new TClientSite();
  try {
    CreateControl();
  } catch (...) {
    DestroyControl();
    throw;
  }
}

TForm2::~TForm2() { DestroyControl(); }

void TForm2::CreateControl() {
  const HRESULT created =
      CoCreateInstance(kShockwaveFlashClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                       IID_IOleObject, ShockwaveFlash1.receive_void());
  if (created == CLASS_E_NOTLICENSED) throw EShellError(ComErrorText(created));
  Check(created, "Shockwave Flash control");
  Check(ShockwaveFlash1->GetMiscStatus(DVASPECT_CONTENT, &misc_status_),
        "IOleObject::GetMiscStatus");
  // Counted as given even if the call fails, so the site is always taken back.
  site_given_ = true;
  Check(ShockwaveFlash1->SetClientSite(client_site_.get()), "IOleObject::SetClientSite");
  Check(ShockwaveFlash1->QueryInterface(IID_IPersistStreamInit, persist_stream_.receive_void()),
        "IPersistStreamInit");
  Check(ShockwaveFlash1->GetExtent(DVASPECT_CONTENT, &extent_), "IOleObject::GetExtent");
}

void TForm2::DestroyControl() noexcept {
  persist_stream_.reset();
  if (ShockwaveFlash1) {
    ShockwaveFlash1->Close(OLECLOSE_NOSAVE);
    // The control's reference to the site goes before the control does.
    if (site_given_) ShockwaveFlash1->SetClientSite(nullptr);
    site_given_ = false;
    ShockwaveFlash1.reset();
  }
}

bool IsFlashPlayerInstalled() {
  try {
    const TForm2 form;
  } catch (const EOleSysError&) {
    return false;
  }
  return true;
}

}  // namespace setup
