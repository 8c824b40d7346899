// SPDX-License-Identifier: MIT
// RORAVUZE.DLL's entry point: unloading the DLL lets go of the shared
// instance, its view and its handles. Only the DLL has it; a program that
// links the static library ends with its process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "filter/handle_table.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID processEnds) {
  // At the end of the process Windows closes everything itself, and other
  // threads may be gone mid-call: only an unload by FreeLibrary detaches.
  if (reason == DLL_PROCESS_DETACH && processEnds == nullptr) roravuze::detachLibraryState();
  return TRUE;
}
