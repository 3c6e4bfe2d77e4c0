// Until the course conversion is built no console course is available: races run on the arcade's own
// courses and there is never anything to uninstall.
#include "novadeck/nd_course.h"

int ndcourse_available(void) { return 0; }

int ndcourse_info(int, NdCourseInfo*) { return 0; }

int ndcourse_install(int) { return 0; }

void ndcourse_uninstall(void) {}
