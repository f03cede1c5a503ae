// The viewer: the application object, its loop, and a normal end.
#include "app/quorlApp.h"

int main()
{
    quorlApp *app = new quorlApp;
    app->Run();
    delete app;
    return 0;
}
