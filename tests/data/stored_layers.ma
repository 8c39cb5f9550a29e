//Maya ASCII 2017 scene
requires maya "2017";
requires "varnwick" "1.7.6";
createNode transform -n "sheet";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode mesh -n "sheetShape" -p "sheet";
createNode mesh -n "sheetShapeOrig" -p "sheet";
	setAttr ".io" 1;
	setAttr ".i" -type "mesh"
		points 4 -0.5 0 0.5 0.5 0 0.5 -0.5 0 -0.5 0.5 0 -0.5
		faces 1 4
		connects 4 0 1 3 2
		uvs 4 0 0 1 0 0 1 1 1
		uvIds 4 0 1 3 2;
createNode joint -n "j1";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode joint -n "j2" -p "j1";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1;
createNode joint -n "j3" -p "j2";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1;
createNode skinCluster -n "sheetSkin";
	setAttr ".wl[0].w[0:2]" 0.6882352942970779 0 0.31176470570292225;
	setAttr ".wl[1].w[0:2]" 0.4901960781026705 0.5098039218973296 0;
	setAttr ".wl[2].w[0:2]" 0 0.6913691821470337 0.3086308178529663;
	setAttr ".wl[3].w[0:2]" 0 0.9375 0.0625;
	setAttr ".bw[0:3]" 0 1 0.5 0;
	setAttr ".pm[0]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
	setAttr ".pm[1]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1 0 0 1;
	setAttr ".pm[2]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -2 -0 -0 1;
	setAttr ".sm" 0;
	setAttr ".gm" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode vxSkinLayerData -n "VarnwickData_sheetSkin";
	setAttr ".ld" -type "vxSkinLayerDataStorage" 7 403 {
"AgAAAAQAAABiYXNlAQAAAAAAAAAAAPA/AAAAAAQAAAAAAAAAAAAAAAAAAAAAAPA/AAAAAAAA4D8AAAAAAAAAAAQAAAADAAAAAAAAAB2T9tvb2+c/wBkXTuzE3j/RbvPPz8/PPwAAAAAAAAAAAQAAAAAAAAAAANA/AAAAAAAA4D8AAAAAAADoPwAAAAAAAPA/AgAAAItxtgQSEnI/+WOOHjuxkz9kl0gGGBhYPwAAAAAAAAAAAAAAAAUAAABncm91cAEAAAAAAAAAAADgPwAAAAAAAAAAAAAAAAAAAAACAAAABgAAAGRldGFpbAEAAAAAAAAAAADwPwQAAAAAAAAAAADgPwAAAAAAAPA/AAAAAAAA8D8AAAAAAADgPwAAAAAEAAAAAQAAAAIAAAAAAAAAAADwPwAAAAAAAAAAAAAAAAAA4D8AAAAAAADQPwAAAAAAAAAAAAAAAAAAAAAAAPA/AAAAAAAAAAAEAAAAAAAAAAAAAAACAAAAAAAAAAIAAAACAAAAAAAAAAIAAAB7FK5H4XqEPw=="};
connectAttr "sheetShapeOrig.worldMesh[0]" "sheetSkin.input[0].inputGeometry";
connectAttr "sheetSkin.outputGeometry[0]" "sheetShape.inMesh";
connectAttr "j1.worldMatrix[0]" "sheetSkin.matrix[0]";
connectAttr "j2.worldMatrix[0]" "sheetSkin.matrix[1]";
connectAttr "j3.worldMatrix[0]" "sheetSkin.matrix[2]";
connectAttr "sheetSkin.message" "VarnwickData_sheetSkin.skinCluster";
// End of scene
