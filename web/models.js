// Reading the user's model in the page: three.js's loaders (OBJ, STL, PLY, glTF and GLB) give
// its meshes with their nodes' transforms; meshoptimizer's own WebAssembly build is the
// simplifier the converter calls. Bundled by esbuild into vgaspin-models.js, which the page
// loads only when a model is given.
import {Matrix4} from 'three';
import {OBJLoader} from 'three/examples/jsm/loaders/OBJLoader.js';
import {STLLoader} from 'three/examples/jsm/loaders/STLLoader.js';
import {PLYLoader} from 'three/examples/jsm/loaders/PLYLoader.js';
import {GLTFLoader} from 'three/examples/jsm/loaders/GLTFLoader.js';
import {MeshoptSimplifier} from 'meshoptimizer/simplifier';

export const simplifier = MeshoptSimplifier;

// One mesh: its points in its own frame (three floats each), its triangles' corners (null: the
// points three by three), and the transform to the scene (16 numbers, column after column).
function Piece(geometry, matrix) {
  const attribute = geometry.getAttribute('position');
  if (!attribute) return null;
  const positions = new Float32Array(3 * attribute.count);
  for (let i = 0; i < attribute.count; ++i) {
    // getX and the others read interleaved and normalised attributes as well.
    positions[3 * i] = attribute.getX(i);
    positions[3 * i + 1] = attribute.getY(i);
    positions[3 * i + 2] = attribute.getZ(i);
  }
  const indices = geometry.index ? Uint32Array.from(geometry.index.array) : null;
  return {positions, indices, matrix: Float64Array.from(matrix.elements)};
}

// The scene's meshes (points and lines are left out) with their world transforms, in the order
// the scene holds them.
function Pieces(root) {
  root.updateMatrixWorld(true);
  const pieces = [];
  let skipped = 0;
  root.traverse(node => {
    if (node.isMesh) {
      const piece = Piece(node.geometry, node.matrixWorld);
      if (piece) pieces.push(piece);
    } else if (node.isLine || node.isPoints) {
      ++skipped;
    }
  });
  return {pieces, skipped};
}

// {pieces, skipped} of the model in `bytes`, the format told by the name's extension; throws
// with the loader's reason when it cannot be read.
export async function ReadModel(name, bytes) {
  const extension = name.toLowerCase().slice(name.lastIndexOf('.') + 1);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  if (extension === 'obj') return Pieces(new OBJLoader().parse(new TextDecoder().decode(bytes)));
  if (extension === 'stl') {
    // three.js's loader reads a binary STL's facet count at byte 80 before it looks for ASCII:
    // a shorter ASCII file is padded with spaces, which ASCII STL ignores.
    let data = buffer;
    if (bytes.length < 84) {
      const padded = new Uint8Array(84).fill(0x20);
      padded.set(bytes);
      data = padded.buffer;
    }
    return {pieces: [Piece(new STLLoader().parse(data), new Matrix4())], skipped: 0};
  }
  if (extension === 'ply') {
    const geometry = new PLYLoader().parse(buffer);
    // A PLY of points only has no faces: no index, and no corners three by three either.
    if (!geometry.index) return {pieces: [], skipped: geometry.getAttribute('position') ? 1 : 0};
    return {pieces: [Piece(geometry, new Matrix4())], skipped: 0};
  }
  if (extension === 'gltf' || extension === 'glb') {
    const gltf = await new GLTFLoader().parseAsync(buffer, '');
    return Pieces(gltf.scene);
  }
  throw new Error('not a model the page reads (OBJ, STL, PLY, glTF, GLB)');
}
