#pragma once
// The layouts package under one include: the layout model, the plan contracts, template
// selection and the planner with its layout engine.
#include "eklo_book/layouts/layout_model.h"
#include "eklo_book/layouts/layout_plan.h"
#include "eklo_book/layouts/layout_planner.h"
#include "eklo_book/layouts/template_selection.h"
