// The parts of the direct window that are the same on every display: the
// default hooks, closing, and the wait for the display's requests.
#include "platform/DirectWindow.h"
#include "platform/internal.h"

void BDirectWindow::Sync() {
    platform::call_on_main([] {});
}

void BDirectWindow::Quit() {
    if (LooperThreadRunning())
        PostForcedQuit();
    else
        delete this;
}

void BDirectWindow::WindowActivated(bool) {}

void BDirectWindow::MessageReceived(BMessage *message) {
    int8 active;
    if (message->what == B_WINDOW_ACTIVATED && message->FindInt8("active", &active) == B_OK)
        WindowActivated(active != 0);
}

void BDirectWindow::DirectConnected(direct_buffer_info *) {}

bool BDirectWindow::SupportsWindowMode(screen_id) { return true; }

bool BDirectWindow::QuitRequested() { return true; }
