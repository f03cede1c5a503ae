#include "map/ttexture.h"
// placeholder: not built yet
Ttexture textures[MAX_TEXTURES];
long ntextures;
unsigned char palette[768 + 4];
bool loadtextures() { return false; }
void savetextures() {}
void freetextures() {}
