#include "intro/intro.h"

namespace intro {

void StarfieldScene() {}

}  // namespace intro
