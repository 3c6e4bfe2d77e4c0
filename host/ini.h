// The settings file's text, read and edited the way the Windows profile functions read it, but changing
// nothing of the file beyond the one value written: every other byte, the comments, their columns and
// the line ends stay as the player or the template left them, in whatever code page they are.
#pragma once

#include <string>

// Looks up key in section (neither compared by case) in the file's bytes: 1 with the value, the blanks
// around it and one pair of enclosing quotes removed, in *value; 0 when the file has no such key. Only
// the first section of the name counts, and its first line of the key. A file that starts with a UTF-16
// byte-order mark is read as UTF-16 and its value handed out in UTF-8; any other file byte for byte.
int host_ini_find(const std::string& file, const char* section, const char* key, std::string* value);

// The file's bytes with key in section set to value (UTF-8). The key's line keeps what follows the
// value: a comment (a ';' after a blank) stays in its column when the value leaves room, else follows
// it after one blank. A key the section lacks is added after its last line, and a section the file
// lacks at its end, with the file's own line ends. Returns 0 when the file cannot be edited without loss (UTF-16 of an odd
// length), with *out untouched.
int host_ini_set(const std::string& file, const char* section, const char* key, const char* value, std::string* out);

// 1 when text is well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
int host_is_utf8(const std::string& text);
