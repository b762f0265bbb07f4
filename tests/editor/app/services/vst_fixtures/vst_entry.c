/* A shared object that defines the VST entry point (never run). */
void* VSTPluginMain(void* host) { return host; }
