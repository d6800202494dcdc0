// The bug swarm's reset and step.
#include "core/swarm.h"

#include <algorithm>

namespace mxq {

namespace {

constexpr std::int16_t Wrap(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// A reach goes to Random as an unsigned 16-bit count, so a negative one spans 65536 + reach.
constexpr std::uint16_t Count(int reach) { return static_cast<std::uint16_t>(reach); }

}  // namespace

int Swarm::LiveBugs() const { return std::clamp<int>(settings_.NumBugs, 0, MaxBugs); }

void Swarm::ResetScene(int width, int height) {
  for (int i = 0; i < LiveBugs(); ++i) {
    BugPos[i].x = Wrap(random_.Random(Count(width)));
    BugPos[i].y = Wrap(random_.Random(Count(height)));
    const Colour red = random_.Random(255);
    const Colour green = random_.Random(255);
    const Colour blue = random_.Random(255);
    BugColor[i] = red + 256 * green + 65536 * blue;
  }
  random_.Randomize();
  Target.x = Wrap(random_.Random(Count(width)));
  Target.y = Wrap(random_.Random(Count(height)));
  TargetHold = 10;
  TargetTicks = 1;
}

void Swarm::WanderTarget(int width, int height) {
  TargetTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(TargetTicks) + 1u);
  if (TargetTicks <= TargetHold) return;
  TargetTicks = 1;
  TargetHold = random_.Random(20);
  int a = random_.Random(200);
  int b = random_.Random(200);
  Target.x = Wrap(Target.x + (b - a));
  a = random_.Random(200);
  b = random_.Random(200);
  Target.y = Wrap(Target.y + (b - a));
  // A soft pull-back: one draw may leave the target off the screen.
  if (Target.x > width) Target.x = Wrap(Target.x - random_.Random(300));
  if (Target.x < 0) Target.x = Wrap(Target.x + random_.Random(300));
  if (Target.y > height) Target.y = Wrap(Target.y - random_.Random(300));
  if (Target.y < 0) Target.y = Wrap(Target.y + random_.Random(300));
}

void Swarm::StepSwarm(Canvas& canvas, int width, int height) {
  WanderTarget(width, height);
  for (int i = 0; i < LiveBugs(); ++i) {
    const int x = BugPos[i].x;
    const int y = BugPos[i].y;
    const int length = settings_.BugLength;
    const int shorter = Wrap(length - settings_.BugSpeed);

    canvas.SetPenColor(BugColor[i]);
    canvas.MoveTo(x, y);

    const int rightReach = x > Target.x ? shorter : length;
    const int leftReach = x < Target.x ? shorter : length;
    const int q = random_.Random(Count(leftReach));
    const int r = random_.Random(Count(rightReach));
    std::int16_t dx = Wrap(r - q);

    const int downReach = y > Target.y ? shorter : length;
    const int upReach = y < Target.y ? shorter : length;
    const int u = random_.Random(Count(upReach));
    const int d = random_.Random(Count(downReach));
    std::int16_t dy = Wrap(d - u);

    canvas.SetPenWidth(settings_.BugThick);
    const auto seen = static_cast<std::int32_t>(canvas.Pixels(Wrap(x + dx), Wrap(y + dy)));
    if (seen > 0) {
      dx = Wrap(-dx * settings_.BugBounce);
      dy = Wrap(-dy * settings_.BugBounce);
      canvas.MoveTo(Wrap(x + dx), Wrap(y + dy));
    } else {
      canvas.LineTo(Wrap(x + dx), Wrap(y + dy));
    }
    BugPos[i] = {Wrap(x + dx), Wrap(y + dy)};
  }
}

}  // namespace mxq
