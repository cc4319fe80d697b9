// A second copy of the frame pipeline and the matrix operations, built with the extended
// precision computed in integers, so that one benchmark run times both paths side by side.
#pragma once

// The copy's matrices and light made those of the program's own pipeline, so that both go on
// from the same frame.
void CopyPipelineIntoPortable();
// One frame of the copy: RunVectorEngine with the integer extended precision.
void RunPortableFrame();
