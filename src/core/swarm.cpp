// The bug swarm's reset and step.
#include "core/swarm.h"

#include <algorithm>

#include "core/integer_text.h"

namespace mxq {

namespace {

// A reach goes to Random as an unsigned 16-bit count, so a negative one spans 65536 + reach.
constexpr std::uint16_t Count(int reach) { return static_cast<std::uint16_t>(reach); }

}  // namespace

// Bounds every loop over BugPos and BugColor: NumBugs may be any 16-bit value, while the arrays
// hold kMaxBugs entries.
int Swarm::LiveBugs() const { return std::clamp<int>(settings_.NumBugs, 0, kMaxBugs); }

void Swarm::ResetScene(int width, int height) {
  for (int i = 0; i < LiveBugs(); ++i) {
    BugPos[i].x = Low16(random_.Random(Count(width)));
    BugPos[i].y = Low16(random_.Random(Count(height)));
    const Colour red = random_.Random(255);
    const Colour green = random_.Random(255);
    const Colour blue = random_.Random(255);
    // Red lies in the low byte, then green, then blue: 10, 20 and 30 give 1971210.
    BugColor[i] = red + 256 * green + 65536 * blue;
  }
  random_.Randomize();
  Target.x = Low16(random_.Random(Count(width)));
  Target.y = Low16(random_.Random(Count(height)));
  TargetHold = 10;
  TargetTicks = 1;
}

void Swarm::WanderTarget(int width, int height) {
  // Counting in unsigned avoids signed overflow. After a reset (ticks 1, hold 10) nine steps leave
  // the target still, and the tenth counts to 11 and moves it.
  TargetTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(TargetTicks) + 1u);
  if (TargetTicks <= TargetHold) return;
  TargetTicks = 1;
  TargetHold = random_.Random(20);
  int a = random_.Random(200);
  int b = random_.Random(200);
  // The difference of two equal draws centres on zero, so the target favours no direction.
  Target.x = Low16(Target.x + (b - a));
  a = random_.Random(200);
  b = random_.Random(200);
  Target.y = Low16(Target.y + (b - a));
  // A soft pull-back: one draw may leave the target off the screen.
  if (Target.x > width) Target.x = Low16(Target.x - random_.Random(300));
  // Runs after the right-edge check, so a pull-back that overshoots past 0 is pushed right again
  // in the same call.
  if (Target.x < 0) Target.x = Low16(Target.x + random_.Random(300));
  if (Target.y > height) Target.y = Low16(Target.y - random_.Random(300));
  if (Target.y < 0) Target.y = Low16(Target.y + random_.Random(300));
}

// Bugs move one after another on the same canvas, so a bug can bounce off a line that an earlier
// one drew in this very step.
void Swarm::StepSwarm(Canvas& canvas, int width, int height) {
  WanderTarget(width, height);
  for (int i = 0; i < LiveBugs(); ++i) {
    const int x = BugPos[i].x;
    const int y = BugPos[i].y;
    const int length = settings_.BugLength;
    // The reach used for moving away from the target: length 9 and speed 8 leave 1.
    const int shorter = Low16(length - settings_.BugSpeed);

    canvas.SetPenColor(BugColor[i]);
    canvas.MoveTo(x, y);

    // A bug right of the target draws its rightward part from the shorter reach and its leftward
    // part from the full one, so dx leans left. Level with the target, both reaches are full.
    const int rightReach = x > Target.x ? shorter : length;
    const int leftReach = x < Target.x ? shorter : length;
    // The order of the draws matters: swapping them changes the path that a given seed produces.
    const int q = random_.Random(Count(leftReach));
    const int r = random_.Random(Count(rightReach));
    std::int16_t dx = Low16(r - q);

    const int downReach = y > Target.y ? shorter : length;
    const int upReach = y < Target.y ? shorter : length;
    const int u = random_.Random(Count(upReach));
    const int d = random_.Random(Count(downReach));
    std::int16_t dy = Low16(d - u);

    canvas.SetPenWidth(settings_.BugThick);
    // Something drawn there bounces; off the bitmap nothing is, and the bug goes on.
    const Colour seen = canvas.Pixels(Low16(x + dx), Low16(y + dy));
    if (seen != kBlack && seen != kInvalidColour) {
      // Reverses and scales the step: (3, -2) with BugBounce 5 becomes (-15, 10). The bug jumps
      // there without drawing; a factor of 0 leaves it in place.
      dx = Low16(-dx * settings_.BugBounce);
      dy = Low16(-dy * settings_.BugBounce);
      canvas.MoveTo(Low16(x + dx), Low16(y + dy));
    } else {
      canvas.LineTo(Low16(x + dx), Low16(y + dy));
    }
    BugPos[i] = {Low16(x + dx), Low16(y + dy)};
  }
}

}  // namespace mxq
