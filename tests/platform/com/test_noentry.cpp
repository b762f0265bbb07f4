// A shared object without the entry points of a server.
extern "C" int SvTestNotAServer()
{
    return 42;
}
