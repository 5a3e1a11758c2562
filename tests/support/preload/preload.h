// tests/support/preload/preload.h: what the libraries loaded into the patcher with LD_PRELOAD share.
#pragma once

#include <dlfcn.h>

// The function of that name that this library stands in for. Static, so that each library calls its own copy:
// one copy shared by two would look up the next function from the other's place.
template <typename Function>
static Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
