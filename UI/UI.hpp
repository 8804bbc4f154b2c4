#pragma once
// Everything a view file needs.
#include "UI/Containers.hpp"
#include "UI/Environment.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Image.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/Style.hpp"
#include "UI/State.hpp"
#include "UI/Text.hpp"
#include "UI/View.hpp"
#include "UI/ViewTask.hpp"
