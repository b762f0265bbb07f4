/* A shared object without a VST entry point; it only refers to one. */
extern void* VSTPluginMain(void* host);
void* Other(void* host) { return VSTPluginMain(host); }
