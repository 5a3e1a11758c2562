// tests/process/preload.h: what the libraries loaded into the patcher with LD_PRELOAD share.
#pragma once

#include <dlfcn.h>

// The function of that name that this library stands in for.
template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
