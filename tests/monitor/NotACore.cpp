// A shared library that loads but exports neither hook function.
extern "C" int SomethingElse()
{
    return 1;
}
