// The console sound driver as the console's bus sees it, recording each call. It defines every call of
// the driver that the program makes, so that the real unit is never linked beside it.
#include <string>

#include "novadeck/nd_sound.h"
#include "support.h"

namespace ndt {

SoundLog sound_log;

}  // namespace ndt

int (*ndsnd_command_hook)(int command);

void ndsnd_add(uint32_t*, int, int, int) {}
int ndsnd_boot(const uint8_t*, int) { return 0; }
int ndsnd_ready(void) { return ndt::sound_log.ready; }
void ndsnd_command(int command) { ndt::sound_log.calls.push_back("command " + std::to_string(command)); }
void ndsnd_shutdown(void) {}
void ndsnd_resync(void) { ndt::sound_log.calls.push_back("resync"); }
int ndsnd_last_music(void) { return 0; }
int ndsnd_last_command(void) { return 0; }

int ndsnd_zread(int address)
{
    ndt::sound_log.calls.push_back("zread " + std::to_string(address));
    return (address ^ 0x5A) & 0xFF;
}

void ndsnd_zwrite(int address, int byte)
{
    ndt::sound_log.calls.push_back("zwrite " + std::to_string(address) + "=" + std::to_string(byte));
}

void ndsnd_zreset(int run) { ndt::sound_log.calls.push_back("zreset " + std::to_string(run)); }
