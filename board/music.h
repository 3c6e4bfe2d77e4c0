// The arranged soundtrack: up to four MP3 songs that replace the music-select songs of the sound program.
#pragma once

#include <cstdint>

struct MusicTrack {
    const char* title;   // the song's name and the base name of its MP3 file
    uint32_t command;    // sound command that starts the song
    uint32_t header;     // offset of the song's 10-byte header in the sound program
};

extern const MusicTrack vrc_music_tracks[4];

// Called while tracks decode, when set: (track row, fraction done).
extern void (*vrc_music_load_progress)(int track, float fraction);

// Beside the ROM loader: decode the files, then silence the headers of the songs that loaded.
int vrc_load_music(const char* folder, int output_rate, char* msg, int msg_size);
void vrc_silence_music(void);

// The player.
int vrc_music_load_files(const char* folder, int output_rate, char* msg, int msg_size);
int vrc_music_mask(void);
// Why the track of that row did not load at the last load (a constant text), or null.
const char* vrc_music_failure(int row);
void vrc_music_on_command(unsigned command);
void vrc_music_stop(void);
int vrc_music_current_track(void);
void vrc_music_set_volume(int volume);
void vrc_music_mix(int16_t* stereo_frames, int count);
void vrc_music_unload(void);
