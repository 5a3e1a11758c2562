// common/standard_handles_win32.h: standard handles for a program started without them.
#pragma once

// Puts the null device in place of every missing or dead standard handle, so that no handle opened later can
// be taken for one. With runtimeDescriptors, the C runtime's descriptors 0, 1 and 2 are given the same, so
// what the runtime prints goes there too (a child started through the runtime then inherits them).
void OpenMissingStandardHandles(bool runtimeDescriptors);
