// A chess rook: a foot, a waisted body and a crenellated top.
$fn = 48;
difference() {
  rotate_extrude() polygon([[0, 0], [15, 0], [15, 3], [12, 5], [10, 9], [8, 30], [10, 33], [11, 34], [11, 42], [0, 42]]);
  translate([0, 0, 38]) cylinder(r = 8, h = 10);            // the hollow top
  for (a = [0 : 60 : 300]) rotate([0, 0, a]) translate([0, -2, 37]) cube([20, 4, 10]);  // six notches
}
