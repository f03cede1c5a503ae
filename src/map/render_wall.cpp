// A wall (or a hole's solid band) paints its piece with its own texture; the
// texture plane has been set up by the line that draws it.
#include "map/map.h"
#include "render/draw.h"

void Twall::draw(Tmonotone *m) {
    setdrawtexture((int)tex);
    drawmp(m);
}
