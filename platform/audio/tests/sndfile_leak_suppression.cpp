// libsndfile 1.2.0 keeps the Vorbis header it allocated when an Ogg file is
// refused after its first page; the block is the library's and cannot be
// reached from here. Programs that feed it broken files name that one leak
// to LeakSanitizer, which reads this list on start.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
