#include "state/profile.h"

Profile* CurrentProfile = nullptr;
