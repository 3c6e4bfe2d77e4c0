// Console courses converted into the arcade board's memory, as Original Mode's race launch, race
// monitor and screens call them.
#pragma once

#include <cstdint>

struct NdCourseInfo {
    int32_t race;
    int32_t area;
    int32_t stage;
    int32_t course_id;
    int32_t laps;
};

// 1 when a console ROM image is at hand to convert courses from.
int ndcourse_available(void);
// The number of console races: 7.
int ndcourse_count(void);
// Fills info for console race 0..6; 1 when the race has a course that can be converted.
int ndcourse_info(int race, NdCourseInfo* info);
// Converts the race's course into the arcade board; 1 on success, 0 with nothing changed.
int ndcourse_install(int race);
// Writes back everything an install changed; nothing when no course is installed.
void ndcourse_uninstall(void);
