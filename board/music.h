// The arranged soundtrack: up to four MP3 songs that replace the music-select songs of the sound program.
#pragma once

#include <cstdint>

struct MusicTrack {
    const char* title;   // the song's name and the base name of its MP3 file
    uint32_t command;    // sound command that starts the song
    uint32_t header;     // offset of the song's 10-byte header in the sound program
};

extern const MusicTrack vrc_music_tracks[4];

// Called while the files are read, when set: (track row, fraction of the file read).
extern void (*vrc_music_load_progress)(int track, float fraction);

// Beside the ROM loader: load the files, then silence the headers of the songs that loaded.
int vrc_load_music(const char* folder, int output_rate, char* msg, int msg_size);
void vrc_silence_music(void);

// What the player makes of one row's file, "<folder>/<title>.mp3". A file plays when it opens, holds
// MP3 audio in one or two channels from its first frame on, and gives two frames or more; a file larger
// than the player keeps in memory plays its first part only (it is cut).
enum MusicFileState { kMusicMissing, kMusicRefused, kMusicCut, kMusicPlays };
struct MusicFileCheck {
    int state;        // a MusicFileState
    const char* why;  // words that follow the file's name: why it is missing, refused or cut; null when it
                      // plays whole or was not looked at
};

// The check loading makes, without keeping anything: it reads the file as far as its first frame.
MusicFileCheck vrc_music_check_file(const char* folder, int row);

// The player.
int vrc_music_load_files(const char* folder, int output_rate, char* msg, int msg_size);
int vrc_music_mask(void);
// What the last load made of the row's file.
MusicFileCheck vrc_music_loaded(int row);
void vrc_music_on_command(unsigned command);
void vrc_music_stop(void);
int vrc_music_current_track(void);
void vrc_music_set_volume(int volume);
void vrc_music_mix(int16_t* stereo_frames, int count);
void vrc_music_unload(void);
