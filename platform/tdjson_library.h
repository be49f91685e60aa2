// Where TDLib's JSON library comes from. On Linux it is linked in and found through the
// program's run path. On Windows tdjson.dll is loaded at run time from the program's own folder,
// so that a trader can put a newer one there, and so that a missing library or a missing Visual
// C++ runtime is told in one line of the program's own instead of a Windows error box.
#pragma once

/// The C functions of TDLib's JSON interface that the client uses.
struct TdJsonLibrary {
  int (*create_client_id)();
  void (*send)(int client_id, const char* request);
  const char* (*receive)(double timeout);
  const char* (*execute)(const char* request);
  void (*set_log_message_callback)(int max_verbosity_level, void (*callback)(int verbosity_level, const char* message));
};

/// TDLib's JSON functions; on Windows the library is loaded by the first call. Throws
/// std::runtime_error with one line saying what is missing: the library (with its path), or the
/// DLLs of the Visual C++ runtime that it needs and where to get them.
const TdJsonLibrary& tdjson_library();

/// What a trader does when Telegram no longer accepts the TDLib found: where a newer one goes.
const char* newer_tdlib_advice();
