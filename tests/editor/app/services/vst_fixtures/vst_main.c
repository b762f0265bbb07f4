/* A shared object that defines the older entry point "main" (never run). */
void* main(void* host) { return host; }
