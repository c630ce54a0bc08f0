/*
 * Fills the table with the factories in display order; the indexes must match the step numbers in
 * WelcomeNavigation, where 4 is learning, 5 the tour and 6 the last step.
 */
#include "WelcomeStepTable.h"

#include "WelcomeSteps.h"

namespace scrivla {

WelcomeStepTable WelcomeStepTable::standard()
{
    WelcomeStepTable table;
    table.steps[0] = &WelcomeStepContent::welcome;
    table.steps[1] = &WelcomeStepContent::voice;
    table.steps[2] = &WelcomeStepContent::history;
    table.steps[3] = &WelcomeStepContent::permissions;
    table.steps[4] = &WelcomeStepContent::learning;
    table.steps[5] = &WelcomeStepContent::tour;
    table.steps[6] = &WelcomeStepContent::allSet;
    return table;
}

} // namespace scrivla
