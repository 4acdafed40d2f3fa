#include "intro/intro.h"

namespace intro {

void CreditsScene() {}

}  // namespace intro
