#pragma once

class PhysicsWorld;

// A joint ties a point of one body to a point of another; the records belong
// to their owners (props, trailers) and hang in the world's joint list.
struct PhysJoint;

// Joint preparation, once per solve. The joint solver is not part of the
// engine yet: this entry point changes nothing.
void PrepareJoints(PhysicsWorld* world, float dt);
// One joint pass; true whenever the world's joint list holds a node (active or
// not), so the solver then runs all its main passes.
bool JointPass(PhysicsWorld* world, float dt);
