// The whole map model in one include.
#pragma once
#include "map/tmap.h"
#include "map/tcluster.h"
#include "map/tsector.h"
#include "map/tline.h"
#include "map/tmapitem.h"
#include "map/twall.h"
#include "map/thole.h"
#include "map/tportal.h"
#include "map/ttexture.h"
