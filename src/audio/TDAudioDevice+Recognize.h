#pragma once
// Which output and input entries the device reports already know (recognised) and which they leave out
// as virtual devices (filtered); the tables are in AudioDeviceWords.h. Both read the entry's UID and
// transport from the server.
#include "audio/TDAudioDevice.h"

namespace zv {

bool isRecognized(const TDAudioDevice &device);
bool isFiltered(const TDAudioDevice &device);

} // namespace zv
