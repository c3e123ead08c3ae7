// The vuv library: a host session on a simulated PC with the VUV display
// driver loaded (see vuv/session.h).
#pragma once
#include "vuv/session.h"
