/*
 * Off Windows, reports that the tests never run under Wine.
 */
#include "testing/wine.h"

bool under_wine() { return false; }
