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
	setAttr ".wl[0].w[0:2]" 0.7272727272727273 0.2727272727272727 0;
	setAttr ".wl[1].w[0:2]" 0 1 0;
	setAttr ".wl[2].w[0:2]" 0 0.7049180327868853 0.29508196721311475;
	setAttr ".wl[3].w[0:2]" 1 0 0;
	setAttr ".bw[0:3]" 0 0 0 0;
	setAttr ".pm[0]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
	setAttr ".pm[1]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1 0 0 1;
	setAttr ".pm[2]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -2 -0 -0 1;
	setAttr ".sm" 0;
	setAttr ".gm" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode vxSkinLayerData -n "VarnwickData_sheetSkin";
	setAttr ".ld" -type "vxSkinLayerDataStorage" 7 593 {
"AwAAAAQAAABiYXNlAQAAAAAAAAAAAPA/AAAAAAAAAAAEAAAAAwAAAAAAAAAAAAAAAADgPwAAAAAAAMA/AAAAAAAAsD8AAAAAAADkPwEAAAAAAAAAAADUPwAAAAAAAOQ/AAAAAAAA4j8AAAAAAACwPwIAAAAAAAAAAADIPwAAAAAAANA/AAAAAAAA2D8AAAAAAADUPwAAAAAFAAAAcmlnaWQAAAAAAAAAAAAA8D8AAAAABAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABAAAAAIAAAAAAAAAAAAAAAAA8D8AAAAAAAAAAAAAAAAAAAAAAAAAAAAA8D8BAAAAAAAAAAAAAAAAAAAAAADwPwAAAAAAAPA/AAAAAAAAAAAAAAAABgAAAGRldGFpbAEAAAAAAAAAAADgPwAAAAAAAAAAAAAAAAAAAAACAAAABQAAAGJsZW5kAQAAAAAAAAAAAPA/AAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQAAAADAAAAAAAAAAAAAAAAAOg/AAAAAAAAsD8AAAAAAACgPwAAAAAAAOo/AQAAAAAAAAAAAMQ/AAAAAAAA6j8AAAAAAADpPwAAAAAAAKA/AgAAAAAAAAAAALg/AAAAAAAAwD8AAAAAAADIPwAAAAAAAMQ/AAAAAAUAAABjaGlsZAAAAAAAAAAAAADQPwAAAAAAAAAABAAAAAAAAAAAAAAAAgAAAAAAAAACAAAAAgAAAAAAAAACAAAAAAAAAAAA0D8="};
connectAttr "sheetShapeOrig.worldMesh[0]" "sheetSkin.input[0].inputGeometry";
connectAttr "sheetSkin.outputGeometry[0]" "sheetShape.inMesh";
connectAttr "j1.worldMatrix[0]" "sheetSkin.matrix[0]";
connectAttr "j2.worldMatrix[0]" "sheetSkin.matrix[1]";
connectAttr "j3.worldMatrix[0]" "sheetSkin.matrix[2]";
connectAttr "sheetSkin.message" "VarnwickData_sheetSkin.skinCluster";
// End of scene
