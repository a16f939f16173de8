/*
 * Gives each phase its fixed lowercase word; the empty string is left for values outside the
 * enumeration.
 */
#include "PageProgress.h"

const char* PhaseName(PageProgress::Phase phase) {
    switch (phase) {
    case PageProgress::Phase::Reading:
        return "reading";
    case PageProgress::Phase::Thinning:
        return "thinning";
    case PageProgress::Phase::Analysing:
        return "analysing";
    case PageProgress::Phase::Writing:
        return "writing";
    }
    return "";
}
