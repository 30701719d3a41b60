/* A Windows program that does nothing: the signing tests sign copies of it. */
int main(void) { return 0; }
