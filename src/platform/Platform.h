#pragma once
// Everything the program needs of the system, handed down from main().

#include "platform/Application.h"
#include "platform/FileSystem.h"
#include "platform/MusicClaim.h"
#include "platform/ReadAhead.h"
#include "platform/Shell.h"

namespace qvz::platform {

struct Platform {
    FileSystem& files;
    Application& application;
    Shell& shell;
    MusicClaim& musicClaim;
    ReadAhead& readAhead;
};

}
