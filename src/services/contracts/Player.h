#pragma once
// What the shell asks of the player window that opens every finished recording. The player lives above
// the shell services; the shell reaches it through a factory (see app/WindowFactories.h) that the
// player registers, and talks to it only through this face.
#include <QString>

#include <functional>

namespace zv {

class Player {
public:
    virtual ~Player() = default;
    // The recording's frame rate; the MP4 export encodes at it when above 1, else at 30.
    virtual void setFps(float fps) = 0;
    // The separate sound file played and saved with the movie, or empty when the movie holds its sound.
    virtual void setAudioURL(const QString &soundPath) = 0;
    // Run once when the player window is closed.
    virtual void setComplention(std::function<void()> block) = 0;
    // Makes the window visible, activates the program and orders the window to the front.
    virtual void present() = 0;
    // Starts playback.
    virtual void autoPlay() = 0;
};

} // namespace zv
