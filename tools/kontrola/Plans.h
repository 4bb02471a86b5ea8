// prepis-kontrola --plan: for every valid rule, its line and pattern, and
// how the library will search for it (the engine that answers and the
// strings or bytes it looks for), so that a user who asks why a rule is
// slow finds the answer here.
#ifndef PREPIS_KONTROLA_PLANS_H
#define PREPIS_KONTROLA_PLANS_H

#include <ostream>
#include <vector>

#include "Preview.h"

void printPlans(std::ostream& out, const std::vector<PreviewRule>& rules);

#endif
