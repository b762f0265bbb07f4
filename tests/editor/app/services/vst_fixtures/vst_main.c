/* A shared object that defines the older entry point "main" (never run). The
   symbol is named through its assembler name: a C function called main must
   have main's own signature. */
void* OlderEntryPoint(void* host) __asm__("main");
void* OlderEntryPoint(void* host) { return host; }
