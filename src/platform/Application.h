// The application object: its message loop on the main thread, which also
// runs the display (window events, keys, showing the screen).
#pragma once
#include "platform/Entry.h"
#include "platform/Looper.h"

struct app_info {
    entry_ref ref;  // the executable, by the path it was started as
    std::string signature;
};

class BApplication : public BLooper {
public:
    explicit BApplication(const char *signature);
    ~BApplication() override;

    // Runs the message loop on the calling thread, which must be the one that
    // made the application. Returns once a B_QUIT_REQUESTED has been accepted
    // (QuitRequested true) and every window has closed.
    thread_id Run();

    status_t GetAppInfo(app_info *info) const;

    // Whether to quit on B_QUIT_REQUESTED: yes. Run then closes every window.
    bool QuitRequested() override;

private:
    std::string signature_;
    bool quit_accepted_ = false;
};

extern BApplication *be_app;
