// The whole map model in one include.
//
// A frame's path through the renderer, and the file that holds each step:
//   map_draw                   render_frame.cpp     the frame, if there is a view
//   Tmap::draw                 render_frame.cpp     screen region (makeclip), port line
//   Tcluster::draw             render_cluster.cpp   the cluster's contours, front to back
//     Tsector::build_contours  render_contours.cpp  a sector's visible runs of lines
//   Tline::draw                render_line.cpp      one line: flats in front, its items
//     Tsector::draw_floor, draw_ceiling  render_flats.cpp
//     Twall::draw              render_wall.cpp      a wall, or a hole's solid band
//     Tportal::draw            render_portal.cpp    the cluster behind the opening,
//                                                   back into Tcluster::draw
#pragma once
#include "map/tcluster.h"
#include "map/thole.h"
#include "map/tline.h"
#include "map/tmap.h"
#include "map/tmapitem.h"
#include "map/tportal.h"
#include "map/tsector.h"
#include "map/ttexture.h"
#include "map/twall.h"
