#include "world/effects/tex_anim.h"

TexAnim TexAnims[kTexAnimCount];

void InitTexAnim(TexAnim* anim) {
  *anim = TexAnim{};
}
