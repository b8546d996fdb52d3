#pragma once
// What the browsing views (folder tree, file list, library) ask of the window
// that hosts them. The main window implements it; tests give a recording fake.
// Every call is made on the main thread.

#include <cstdint>
#include <string>

#include <QtCore/Qt>

class QObject;

namespace browse {

class BrowseHost {
public:
    virtual ~BrowseHost() = default;

    // Plays `path` in the player's current stream. mode 0 restarts a file that is
    // already in the current stream, 1 always opens it anew; fadeInMs 0 and
    // startFraction <= 0 take the pending start. False only for an empty path.
    virtual bool PlayFile(const std::wstring& path, int mode, int fadeInMs, double startFraction) = 0;

    // The current stream's path ("" when there is none) and its state code
    // (core/StreamStates.h).
    virtual std::wstring CurrentStreamPath() const = 0;
    virtual uint32_t CurrentStreamState() const = 0;

    // Footer notification: kind a controls::NotificationKind (controls/FooterNotifier.h),
    // milliseconds 0 = by text length, < 0 = until replaced.
    virtual void ShowNotification(int kind, const std::wstring& text, int milliseconds) = 0;

    // Pushes action `type` without parameters to the front of the action queue and
    // runs the action processor.
    virtual void PushActionFrontAndRun(int type) = 0;

    // Stops playback (level meter, player, fade state, header) and frees the
    // player's streams, so no file stays open.
    virtual void StopPlayback() = 0;
    virtual void FreeStreams() = 0;

    // The control under the mouse as the wheel handling tracks it; the views'
    // enter handlers write it.
    virtual QObject* HoveredControl() const = 0;
    virtual void SetHoveredControl(QObject* control) = 0;

    // The modifier keys held right now (not those of the last input event).
    virtual Qt::KeyboardModifiers QueryKeyboardModifiers() const = 0;
};

}  // namespace browse
