// Prints the configured slots, one line each: number, id, file, name.
#include <iostream>

#include "settings.h"

int main() {
  int n = 0;
  for (const ChannelSlot& slot : channel_slots)
    std::cout << ++n << " " << slot.id << " " << slot.signal_file << " " << slot.name << "\n";
  std::cout << "first " << idChannel1 << " " << nameChannel1 << " " << signalFile1 << "\n";
}
