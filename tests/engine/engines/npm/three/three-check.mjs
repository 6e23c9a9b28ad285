// three.js from npm: its GLTFLoader brings in a binary glTF (an unlit green
// quad over the left half), its WebGL renderer draws it, the pixels are read
// back.
import * as THREE from "three";
import { GLTFLoader } from "three/addons/loaders/GLTFLoader.js";

const { test, eq, ok, run } = CabinetTest;

test("three.js loads a .glb with GLTFLoader and draws it (WebGL 2)", async () => {
  const canvas = document.createElement("canvas");
  document.body.appendChild(canvas);
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(64, 64, false);
  renderer.setClearColor(0x0000ff);
  ok(renderer.getContext() instanceof WebGL2RenderingContext, "a WebGL 2 context");
  const gltf = await new GLTFLoader().loadAsync("quad.glb");
  const scene = new THREE.Scene();
  scene.add(gltf.scene);
  const mesh = gltf.scene.getObjectByProperty("type", "Mesh");
  ok(mesh && mesh.material.isMeshBasicMaterial, "the unlit material");
  renderer.render(scene, new THREE.OrthographicCamera(-1, 1, 1, -1, -1, 1));
  const gl = renderer.getContext();
  const pixel = (x, y) => {
    const out = new Uint8Array(4);
    gl.readPixels(x, y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return Array.from(out);
  };
  eq(pixel(16, 32), [0, 255, 0, 255], "inside the quad");
  eq(pixel(48, 32), [0, 0, 255, 255], "the background");
  renderer.dispose();
});

run();
