// live_process_minimal: the least a client of TDLib does to turn a post of the watched channel
// into the signal file, the floor that bench/live_process_bench.sh sets the reader against. It
// starts the instance, gives it its parameters, opens the build's first watched channel once the
// account is ready, and then only receives: every updateNewMessage is answered with the write of
// the signal file (in the working folder) through write_signal_file, the reader's own call, and
// nothing is read of the post. Linked with libtdjson like the reader, so that the same library
// path makes it load the same TDLib, the bench's stand-in. It runs until it is stopped.
//   live_process_minimal
#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "intake/signal_file.h"
#include "messaging/td_json.h"
#include "settings.h"

namespace {

bool starts_with(const char* text, const char* start) { return std::strncmp(text, start, std::strlen(start)) == 0; }

}  // namespace

int main() {
  const std::string file(signalFile1);
  const std::string chat = std::to_string(-1000000000000 - idChannel1);
  const int client = td_create_client_id();
  td_send(client, R"({"@type":"getOption","name":"version","@extra":1})");
  long written = 0;
  while (true) {
    const char* event = td_receive(1.0);
    if (event == nullptr) continue;
    if (starts_with(event, R"({"@type":"updateNewMessage")")) {
      // The reader's line for the post, as long; the trade id is a count instead of its date.
      const std::string line = "/open EURUSD,SELL,1.0900,1.0950,1.0850,1.0800,1.0750," + std::to_string(1700000000 + ++written);
      try {
        write_signal_file(file, line);
      } catch (const std::runtime_error& failure) {
        std::cerr << "live_process_minimal: " << failure.what() << "\n";
      }
    } else if (std::strstr(event, R"("authorizationStateWaitTdlibParameters")") != nullptr) {
      td_send(client, R"({"@type":"setTdlibParameters","database_directory":"Telegram","use_message_database":false,)"
                      R"("api_id":94575,"api_hash":"0123456789abcdef0123456789abcdef","system_language_code":"en",)"
                      R"("device_model":"live_process_minimal","application_version":"1.0","@extra":2})");
    } else if (std::strstr(event, R"("authorizationStateReady")") != nullptr) {
      td_send(client, (R"({"@type":"openChat","chat_id":)" + chat + R"(,"@extra":3})").c_str());
    }
  }
}
